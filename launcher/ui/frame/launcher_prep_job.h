// The preparation job the frame loop and the scripted driver start and
// query lives in the launcher core.
#pragma once

#include "prep_jobs.h"
