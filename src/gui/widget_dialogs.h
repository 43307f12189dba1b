#pragma once

// Points the dialog hooks at real message boxes and the folder picker. Messages do not wait
// for their box to be closed; questions and the picker do.
void installWidgetDialogs();
