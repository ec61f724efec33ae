// The display policy a feedback replay records with every frame and puts back
// in playback: the renderer's output size (recorded only), the widescreen
// enhancement and its aspect, the user's widescreen columns and the pacing mode.
#include "debug_ini.h"
#include "feedback_replay.h"
#include "host_runtime.h"
#include "settings.h"
#include "time_keeping.h"

void replay_view(int32_t policy[kReplayPolicyValues], int apply) {
    if (apply) {
        g_app_config.custom_widescreen = policy[2];
        g_app_config.custom_aspect = policy[3];
        s_ws_user_on = policy[4];
        s_ws_user_cells = policy[5];
        g_pacing_mode = policy[6];
        // The machine's vertical-blank wait follows the pacing mode.
        g_slice.host_pacing = g_pacing_mode;
        return;
    }
    int w = 0, h = 0;
    if (s_video_renderer && SDL_GetRendererOutputSize(s_video_renderer, &w, &h) != 0) w = h = 0;
    policy[0] = w;
    policy[1] = h;
    policy[2] = g_app_config.custom_widescreen;
    policy[3] = g_app_config.custom_aspect;
    policy[4] = s_ws_user_on;
    policy[5] = s_ws_user_cells;
    policy[6] = g_pacing_mode;
}
