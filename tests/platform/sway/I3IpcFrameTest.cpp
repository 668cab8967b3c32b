// i3-IPC framing and typed replies: messages cut anywhere, streams that are not i3-IPC, lengths that
// would exhaust memory, RUN_COMMAND and SUBSCRIBE outcomes.
#include "platform/sway/I3IpcFrame.hpp"
#include "platform/sway/I3IpcReplies.hpp"
#include "tests/platform/sway/LargestAllocation.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorl::sway {
namespace {

// Checks the i3-IPC reader and the reply parsers on hand-made bytes and JSON, with no socket
// involved. Encoded messages are cut or spoiled, appended to an I3FrameReader and pulled out with
// next(), which gives a message, an empty optional while bytes are still lacking, or an error.
// Parsed JSON goes straight to the functions that read outcomes. This helper puts a 14-byte header
// together by hand (6 bytes of magic, 4 of length, 4 of type), so encodeMessage is compared with
// something independent and a header can announce a length that its payload does not have.
std::string header(std::uint32_t length, std::uint32_t type) {
    std::string out(i3IpcMagic);
    out.append(reinterpret_cast<const char*>(&length), 4);
    out.append(reinterpret_cast<const char*>(&type), 4);
    return out;
}

// Takes messages until the reader has no whole one left. An error fails the test and also ends the
// loop, which would otherwise never finish, since a reader that has refused its stream goes on
// refusing.
std::vector<I3Message> drain(I3FrameReader& reader) {
    std::vector<I3Message> messages;
    for (;;) {
        auto next = reader.next();
        EXPECT_TRUE(next) << next.error();
        if (!next || !next->has_value()) return messages;
        messages.push_back(**next);
    }
}

TEST(I3IpcFrame, EncodesMagicLengthAndTypeInNativeOrderBeforeThePayload) {
    EXPECT_EQ(encodeMessage(I3MessageType::runCommand, "nop"), header(3, 0) + "nop");
    EXPECT_EQ(encodeMessage(I3MessageType::getTree, ""), header(0, 4));
}

// With headers of 14 bytes and payloads of 11, 18 and 0, the messages take 25, 32 and 14 bytes, 71
// in all. The empty payload comes last, so the final message must count as whole as soon as its
// header is.
const std::vector<I3Message> threeMessages{
    {I3MessageType::getVersion, R"({"major":1})"},
    {I3EventType::window, R"({"change":"focus"})"},
    {I3MessageType::getTree, ""},
};

std::string streamOf(const std::vector<I3Message>& messages) {
    std::string stream;
    for (const auto& message : messages) stream += encodeMessage(message.type, message.payload);
    return stream;
}

struct Cutting {
    const char* name;
    std::vector<std::size_t> cuts;  // offsets into the stream where one read ends and the next begins
};

class I3FrameReaderCuts : public testing::TestWithParam<Cutting> {};

// Appends one piece per cut and drains after each, so the reader has to keep a partial message
// from one append to the next.
TEST_P(I3FrameReaderCuts, GivesTheSameMessagesWhereverTheReadsEnd) {
    const std::string stream = streamOf(threeMessages);
    I3FrameReader reader;
    std::vector<I3Message> got;
    std::size_t from = 0;
    std::vector<std::size_t> cuts = GetParam().cuts;
    // The end of the stream closes the last piece; without it the bytes after the last cut would
    // never be appended. With no cuts this gives a single read of 71 bytes.
    cuts.push_back(stream.size());
    for (std::size_t cut : cuts) {
        reader.append(std::string_view(stream).substr(from, cut - from));
        from = cut;
        for (auto& message : drain(reader)) got.push_back(std::move(message));
    }
    EXPECT_EQ(got, threeMessages);
    EXPECT_FALSE(reader.midMessage());
}

std::vector<std::size_t> everyByte() {
    std::vector<std::size_t> cuts;
    // Offsets 0 and 71 are left out: the first would make an empty read, and the test adds the
    // last itself. The 70 cuts make 71 reads of one byte.
    for (std::size_t i = 1; i < streamOf(threeMessages).size(); ++i) cuts.push_back(i);
    return cuts;
}

// In the first message the magic is bytes 0 to 5, the length 6 to 9, the type 10 to 13 and the
// payload 14 to 24. So a cut at 8 splits the length in two, 12 splits the type, 14 leaves a
// complete header with no payload, and 20 comes six bytes into the payload.
INSTANTIATE_TEST_SUITE_P(Reads, I3FrameReaderCuts,
                         testing::Values(Cutting{"allInOneRead", {}}, Cutting{"byteByByte", everyByte()},
                                         Cutting{"inTheMagic", {3}}, Cutting{"inTheLength", {8}},
                                         Cutting{"inTheType", {12}}, Cutting{"inThePayload", {20}},
                                         Cutting{"rightAfterAHeader", {14}},
                                         Cutting{"twoAndAHalfThenTheRest", {50}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(I3FrameReader, SaysWhenOnlyPartOfAMessageHasComeNotWhenWholeOnesWait) {
    I3FrameReader reader;
    reader.append(encodeMessage(1, "[]") + encodeMessage(2, "{}"));
    EXPECT_FALSE(reader.midMessage());
    // Fifteen bytes are the header and the "[" of the payload, so a single byte is lacking.
    // midMessage() must look past the two whole messages still waiting in front.
    reader.append(encodeMessage(3, "[]").substr(0, 15));
    EXPECT_TRUE(reader.midMessage());
    EXPECT_EQ(drain(reader).size(), 2u);
    EXPECT_TRUE(reader.midMessage());
    reader.append("]");
    EXPECT_FALSE(reader.midMessage());
}

struct BrokenStream {
    const char* name;
    std::string bytes;
    const char* sentence;  // a part of the error
};

class I3FrameReaderBroken : public testing::TestWithParam<BrokenStream> {};

// The error must come within a few calls, and must then outlast a good message appended after it:
// a reader that has lost the frame boundaries cannot tell where the next message starts.
TEST_P(I3FrameReaderBroken, RefusesTheStreamForGood) {
    I3FrameReader reader;
    reader.append(GetParam().bytes);
    std::optional<std::string> error;
    // More than one call is needed where a good message precedes the broken bytes: the first gives
    // that message, the second the error. The bound stops a reader that never refuses from hanging
    // the test.
    for (int i = 0; i < 4 && !error; ++i) {
        auto next = reader.next();
        if (!next) error = next.error();
    }
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(GetParam().sentence), std::string::npos) << *error;
    reader.append(encodeMessage(1, "[]"));
    EXPECT_FALSE(reader.next());
}

// The lone "X" must be refused without waiting for the other five bytes of the magic. The limit is
// 64 * 1024 * 1024 = 67108864 bytes, so 67108865 is the smallest length refused; both length cases
// must fail on the header alone, as no payload follows.
INSTANTIATE_TEST_SUITE_P(
    Streams, I3FrameReaderBroken,
    testing::Values(BrokenStream{"wrongMagic", "i3-ipx" + header(0, 1).substr(6), "not an i3-IPC message"},
                    BrokenStream{"wrongFirstByteFoundAtOnce", "X", "not an i3-IPC message"},
                    BrokenStream{"wrongMagicAfterAGoodMessage", encodeMessage(1, "[]") + "HTTP/1.1 200",
                                 "not an i3-IPC message"},
                    BrokenStream{"lengthOneOverTheLimit", header(i3IpcMaxPayloadSize + 1, 4),
                                 "67108865 bytes (GET_TREE), over the limit of 64 MiB"},
                    BrokenStream{"largestLength", header(0xFFFFFFFF, 0x80000003), "4294967295 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(I3FrameReader, AllocatesForTheBytesThatCameNotForTheLengthAHeaderAnnounces) {
    I3FrameReader reader;
    allocations::resetLargest();
    // 60 MiB is under the limit, so the header is accepted and the reader waits for the payload.
    // Only 100 + 100 * 1000 = 100100 bytes of it come, which leaves room under the 1 MiB bound for
    // a buffer that grows in steps, but not for one reserved at the announced size.
    reader.append(header(60u << 20, 4) + std::string(100, ' '));
    for (int i = 0; i < 100; ++i) reader.append(std::string(1000, ' '));
    auto next = reader.next();
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->has_value());
    EXPECT_LT(allocations::largestSinceReset(), std::size_t{1} << 20);
}

struct CommandReply {
    const char* name;
    const char* json;
    std::optional<std::vector<CommandOutcome>> outcomes;  // nothing: the reply is refused
};

class RunCommandReplies : public testing::TestWithParam<CommandReply> {};

TEST_P(RunCommandReplies, ReadAsOneOutcomePerCommand) {
    const auto read = readCommandOutcomes(nlohmann::json::parse(GetParam().json));
    // An empty vector and nullopt differ here: "[]" is a valid reply with no outcomes, while
    // nullopt expects the one error sentence shared by all refused shapes.
    if (GetParam().outcomes) {
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, *GetParam().outcomes);
    } else {
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(),
                  "The reply to RUN_COMMAND is not a list of outcomes (objects with a true or false \"success\").");
    }
}

// Only "success" decides whether a reply is readable: it must be there and be a boolean, so the
// text "true" is refused. A bad "error" merely leaves the outcome's text empty, as with the number
// 7.
INSTANTIATE_TEST_SUITE_P(
    Replies, RunCommandReplies,
    testing::Values(
        CommandReply{"oneSuccess", R"([{"success":true}])", std::vector<CommandOutcome>{{true, ""}}},
        CommandReply{"refusedWithItsText",
                     R"([{"success":false,"parse_error":true,"error":"Unknown/invalid command 'frob'"}])",
                     std::vector<CommandOutcome>{{false, "Unknown/invalid command 'frob'"}}},
        CommandReply{"mixedInOrder", R"([{"success":true},{"success":false,"error":"No window"},{"success":true}])",
                     std::vector<CommandOutcome>{{true, ""}, {false, "No window"}, {true, ""}}},
        CommandReply{"errorThatIsNotTextIsLeftOut", R"([{"success":false,"error":7}])",
                     std::vector<CommandOutcome>{{false, ""}}},
        CommandReply{"emptyList", "[]", std::vector<CommandOutcome>{}},
        CommandReply{"anObject", R"({"success":true})", std::nullopt},
        CommandReply{"successAsText", R"([{"success":"true"}])", std::nullopt},
        CommandReply{"noSuccess", R"([{"error":"x"}])", std::nullopt},
        CommandReply{"aNumberInTheList", "[1]", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Each way to fail has its own sentence: a refusal by the peer, a reply that is no object, and a
// "success" that is not a boolean, such as 1.
TEST(SubscribeReply, IsTakenOnlyWithATrueSuccess) {
    EXPECT_TRUE(readSubscribeOutcome(nlohmann::json::parse(R"({"success":true})")));
    EXPECT_EQ(readSubscribeOutcome(nlohmann::json::parse(R"({"success":false})")).error(),
              "The subscription to events was refused.");
    EXPECT_EQ(readSubscribeOutcome(nlohmann::json::parse("[true]")).error(), "The reply to SUBSCRIBE is not an object.");
    EXPECT_EQ(readSubscribeOutcome(nlohmann::json::parse(R"({"success":1})")).error(),
              "The reply to SUBSCRIBE has no true or false \"success\".");
}

}  // namespace
}  // namespace qorl::sway
