// The keyboard's walk over a launcher page, written over Dear ImGui 1.86's
// navigation (keyboard_walk.cpp owns its state; main thread only, one ImGui
// context at a time):
//  - Arrows: a page's windows navigate as one surface (the nearer candidate
//    wins over one in the focused item's own window); Up or Down prefers
//    the nearest control in line with the focused item; a side move that
//    finds nothing is asked again with the item stretched over the page.
//  - Tab and Shift+Tab: taken from ImGui (which reaches text fields and
//    sliders only) and moved through the frame's controls in drawing order,
//    round the surface; a dialog keeps them inside. A text field reached
//    by Tab takes typing at once, its text selected, as ImGui's Tab does.
//  - Enter activates the focused control as Space does, outside text fields.
//  - Escape: ImGui closes only non-modal popups; a dialog asks
//    escape_closes_dialog and closes as its Cancel does.
// The frame's controls are those reported through nav_note_item (every
// recorded widget does) while the frame is drawn.
#pragma once

namespace lvk {

// Between the platform backend's frame and ImGui::NewFrame.
void keys_before_new_frame();
// Right after ImGui::NewFrame.
void keys_after_new_frame();

// Right after a control is drawn: it joins the frame's keyboard order unless
// it is disabled or out of navigation. text_field: a text field, which Tab
// opens for typing.
void nav_note_item(bool text_field = false);

// Inside a dialog: Escape was pressed while it was the topmost popup; it
// closes as its Cancel does.
bool escape_closes_dialog();

// Enter (or the keypad's) is held: the activation seen this frame came from
// Enter, not Space.
bool enter_held();

}  // namespace lvk
