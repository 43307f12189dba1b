#pragma once

// Points the dialog hooks at real message boxes and the folder picker.
void installWidgetDialogs();
