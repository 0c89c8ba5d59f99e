// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "libmsc/MscLibrary.h"
#include "sdmodule/PieceSynthesizer.h"

#include <memory>
#include <string>

namespace tavimar::sdmodule {

// The speech library, loaded once from the module's own folder and kept initialised for the
// module's life, so a message costs only its own session.
class MscSynthesizer : public PieceSynthesizer {
public:
    // Null and the reason when the library cannot be loaded or started.
    static std::unique_ptr<MscSynthesizer> start(const std::string& libraryPath, const std::string& config, std::string* error);
    ~MscSynthesizer() override;
    MscSynthesizer(const MscSynthesizer&) = delete;
    MscSynthesizer& operator=(const MscSynthesizer&) = delete;

    std::string synthesize(const std::string& params, const std::string& ssml, const AudioChunkHandler& onAudio,
        const Cancelled& cancelled) override;

private:
    explicit MscSynthesizer(const MscExports& lib);

    MscExports m_lib;
};

} // namespace tavimar::sdmodule
