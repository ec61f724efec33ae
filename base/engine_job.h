// The engine worker's job signature and the executor that runs a frame's main
// and shadow jobs. The layers below the machine hand jobs over through these
// (the audio frame stage, the file streams); the machine's engine worker
// provides them.
#pragma once

typedef void (*EngineJob)(void *arg);

typedef void (*EngineExecutor)(EngineJob main_job, void *main_arg, EngineJob shadow_job, void *shadow_arg,
                               void *context);
