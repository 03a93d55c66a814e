#include "platform/Sha256.h"

#include <gtest/gtest.h>
#include <initializer_list>

namespace {

// The test vectors of FIPS 180-4's examples and NIST's short and long messages, among them
// messages whose padding spills into a block of its own (56 and 64 bytes).
TEST(Sha256, MatchesTheStandardTestVectors) {
    const struct {
        std::string Message;
        const char* Digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sha256Hex(c.Message), c.Digest) << c.Message.size() << " bytes";
}

// A job is hashed block by block as the printer takes it: pieces of any size give the digest
// of the whole, and taking a digest does not end the stream.
TEST(Sha256, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
    std::string message;
    for (int i = 0; i < 1000; ++i)
        message += static_cast<char>(i * 7);
    for (const size_t piece : std::initializer_list<size_t>{1, 3, 63, 64, 65, 1000}) {
        TSha256 hash;
        for (size_t at = 0; at < message.size(); at += piece) {
            hash.Update(message.data() + at, std::min(piece, message.size() - at));
            if (at / piece == 500 / piece)
                (void)hash.Digest();
        }
        EXPECT_EQ(hash.HexDigest(), Sha256Hex(message)) << piece;
    }
}

} // namespace
