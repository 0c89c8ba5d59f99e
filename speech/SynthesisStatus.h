// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavimar {

// What a synthesis request reports along its way; the window turns each into its status text.
enum class SynthesisStatus {
    NoText,              // the edit box holds nothing but spaces
    IncompleteSettings,  // a setting has no selection
    InitFailed,          // the finalised library could not be initialised again
    SessionFailed,       // the library gave no session
    SendFailed,          // the library refused the text
    TextSent,            // the text is with the library, audio is awaited
    Synthesising,        // a chunk of audio came in
    Failed,              // an error, the time-out, or shutdown ended the collection
    NoParameterCode,     // a chosen setting has no code: a fault of the program itself
};

}  // namespace tavimar
