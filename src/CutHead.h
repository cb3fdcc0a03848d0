#pragma once

namespace cuthead {

/// `snowtrot --cut-head PHOTO OUT.png [--install DIR] [--device NAME]`: the app headless on the
/// scripted device opens PHOTO from the camera roll, lets the positioning screen place it (the face
/// fit included), presses next and writes the stored 400 x 600 head as a PNG. Prints one line with
/// whether a face was found and the placement; returns the exit status (2 for bad arguments, 1 for
/// a photo it cannot read or a head it cannot write).
int runCutHead(int argc, char** argv);

}
