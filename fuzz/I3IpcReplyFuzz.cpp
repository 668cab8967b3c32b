// Arbitrary bytes as what an i3-IPC peer sends, read in pieces of a size taken from the first byte: the frame
// reader must never crash, must hand out exactly the bytes it was given, and every payload must read as JSON
// or fail with a UTF-8 sentence, as must the typed readings of RUN_COMMAND and SUBSCRIBE replies.
#include "common/Unicode.hpp"
#include "config/JsonReader.hpp"
#include "platform/sway/I3IpcFrame.hpp"
#include "platform/sway/I3IpcReplies.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void checkSentence(const std::string& sentence) {
    if (sentence.empty() || !qorl::unicode::isValidUtf8(sentence)) std::abort();
}

void readPayload(const qorl::sway::I3Message& message) {
    using namespace qorl;
    const auto document = JsonReader::read(message.payload);
    if (!document) return checkSentence(document.error());
    if (message.type == sway::I3MessageType::runCommand) {
        if (const auto outcomes = sway::readCommandOutcomes(*document); !outcomes) checkSentence(outcomes.error());
    } else if (message.type == sway::I3MessageType::subscribe) {
        if (const auto outcome = sway::readSubscribeOutcome(*document); !outcome) checkSentence(outcome.error());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qorl::sway;
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0];
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    // A small limit, so that the fuzzer reaches the refusal of long messages with short inputs.
    I3FrameReader reader(4096);
    std::string handedOut;
    bool broken = false;
    for (std::size_t at = 0; at < stream.size() && !broken; at += piece) {
        reader.append(stream.substr(at, piece));
        for (;;) {
            auto next = reader.next();
            if (!next) {
                checkSentence(next.error());
                if (reader.next()) std::abort();  // a broken stream stays broken
                broken = true;
                break;
            }
            if (!next->has_value()) break;
            const I3Message& message = **next;
            handedOut += encodeMessage(message.type, message.payload);
            readPayload(message);
        }
    }
    if (!stream.starts_with(handedOut)) std::abort();
    if (!broken && reader.midMessage() != (handedOut.size() < stream.size())) std::abort();
    return 0;
}
