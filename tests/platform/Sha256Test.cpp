#include "platform/Sha256.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <initializer_list>

namespace {

// Every engine is tested on every machine that can run it: the portable one stays tested on
// a processor with SHA instructions, where the program itself no longer uses it.
class Sha256Engines : public testing::TestWithParam<TSha256Engine> {
protected:
    void SetUp() override {
        if (!TSha256::Has(GetParam()))
            GTEST_SKIP() << "this processor has no SHA instructions";
    }

    std::string Hex(const std::string& bytes) const {
        TSha256 hash(GetParam());
        hash.Update(bytes.data(), bytes.size());
        return hash.HexDigest();
    }
};

std::string EveryByteValue(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7);
    return bytes;
}

const std::string Nist112 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
    "qrsmnopqrstnopqrstu";
const char* const Nist112Digest =
    "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1";

// The test vectors of FIPS 180-4's examples and NIST's short and long messages, among them
// messages whose padding spills into a block of its own (56 and 64 bytes), and a mebibyte
// hashed by another implementation.
TEST_P(Sha256Engines, MatchesTheStandardTestVectors) {
    const struct {
        std::string Message;
        const char* Digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {Nist112, Nist112Digest},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {EveryByteValue(1 << 20),
         "1d7368ef6f59e0c704a978b815288f1e464037959645bbfd79348d330269480d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(c.Message), c.Digest) << c.Message.size() << " bytes";
}

// A job is hashed block by block as the printer takes it: a message split anywhere, and fed
// in pieces of any size, gives the digest of the whole; taking a digest does not end the stream.
TEST_P(Sha256Engines, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
    for (size_t at = 0; at <= Nist112.size(); ++at) {
        TSha256 hash(GetParam());
        hash.Update(Nist112.data(), at);
        (void)hash.Digest();
        hash.Update(Nist112.data() + at, Nist112.size() - at);
        EXPECT_EQ(hash.HexDigest(), Nist112Digest) << "split at " << at;
    }
    const std::string message = EveryByteValue(1000);
    for (const size_t piece : std::initializer_list<size_t>{1, 3, 63, 64, 65, 1000}) {
        TSha256 hash(GetParam());
        for (size_t at = 0; at < message.size(); at += piece)
            hash.Update(message.data() + at, std::min(piece, message.size() - at));
        EXPECT_EQ(hash.HexDigest(), Hex(message)) << piece;
    }
}

// Every length of the last block's tail, and several blocks at once: the engines agree.
TEST_P(Sha256Engines, AgreesWithThePortableEngineOnEveryLength) {
    const std::string message = EveryByteValue(300);
    for (size_t size = 0; size <= message.size(); ++size) {
        TSha256 portable(TSha256Engine::Portable);
        portable.Update(message.data(), size);
        EXPECT_EQ(Hex(message.substr(0, size)), portable.HexDigest()) << size << " bytes";
    }
}

TEST_P(Sha256Engines, RunsTheEngineAskedFor) {
    EXPECT_EQ(TSha256(GetParam()).Engine(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sha256, Sha256Engines,
                         testing::Values(TSha256Engine::Portable, TSha256Engine::CpuInstructions),
                         [](const testing::TestParamInfo<TSha256Engine>& engine) {
                             return engine.param == TSha256Engine::Portable ? "Portable"
                                                                            : "CpuInstructions";
                         });

// The program hashes with the fastest engine the processor has.
TEST(Sha256, UsesTheProcessorsInstructionsWhereItHasThem) {
    const TSha256Engine expected = TSha256::Has(TSha256Engine::CpuInstructions)
                                       ? TSha256Engine::CpuInstructions
                                       : TSha256Engine::Portable;
    EXPECT_EQ(TSha256().Engine(), expected);
}

} // namespace
