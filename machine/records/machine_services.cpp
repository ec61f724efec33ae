/*
 * Keeps the installed hook tables as copies, so a caller's struct need not outlive the setter
 * call.
 */
#include "machine_services.h"

MachineReplayHooks g_machine_replay = {};
MachineEvidenceHooks g_machine_evidence = {};
int g_machine_dev_notes;

void machine_set_replay_hooks(const MachineReplayHooks *hooks) { g_machine_replay = hooks ? *hooks : MachineReplayHooks{}; }

void machine_set_evidence_hooks(const MachineEvidenceHooks *hooks) {
    // Null empties every slot.
    g_machine_evidence = hooks ? *hooks : MachineEvidenceHooks{};
}
