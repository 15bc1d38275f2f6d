// The buffered stream written with seeks back and forth, as the writer
// writes a local header again over its first version: the file holds what
// a plain model of the same writes holds, whether the seek lands inside the
// bytes still in the buffer or before them, and reads after writes see it.
#include "LFNFileStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace movrel {
namespace {

// Writes at the position into a string, growing it as a file grows.
void ModelWrite(std::string& model, int64_t& at, const std::string& bytes)
{
    if (model.size() < size_t(at) + bytes.size())
        model.resize(size_t(at) + bytes.size(), '\0');
    model.replace(size_t(at), bytes.size(), bytes);
    at += int64_t(bytes.size());
}

TEST(StreamRewrite, SeeksBackIntoPendingBytesWriteWhatAModelWrites)
{
    test::TempDir dir;
    const size_t kBuf = TLFNFileStream::kBufferSize;
    // the largest piece written at once: small (all in the buffer), or
    // past the buffer (written straight to the file)
    for (size_t largest : {size_t(100), kBuf / 2, 3 * kBuf}) {
        SCOPED_TRACE(largest);
        std::mt19937 gen{unsigned(largest)};
        std::string model;
        int64_t at = 0;
        const std::string name = dir / ("f" + std::to_string(largest));
        {
            TLFNFileStream s(name, TOpenMode::Create);
            for (int step = 0; step < 3000; ++step) {
                switch (gen() % 8) {
                case 0: {  // back a little, as a header is written again
                    int64_t back = std::min<int64_t>(at, gen() % 200);
                    at -= back;
                    ASSERT_EQ(s.Seek(at, TSeekOrigin::Begin), at);
                    break;
                }
                case 1: {  // anywhere, maybe far before the buffer
                    at = model.empty() ? 0 : int64_t(gen() % (model.size() + 1));
                    ASSERT_EQ(s.Seek(at, TSeekOrigin::Begin), at);
                    break;
                }
                case 2:  // back to the end
                    at = int64_t(model.size());
                    ASSERT_EQ(s.Seek(0, TSeekOrigin::End), at);
                    break;
                case 3: {  // a read sees every byte written so far
                    std::string got(std::min<size_t>(64, model.size() - size_t(at)), '\0');
                    ASSERT_EQ(s.Read(got.data(), got.size()), got.size());
                    ASSERT_EQ(got, model.substr(size_t(at), got.size()));
                    at += int64_t(got.size());
                    break;
                }
                default: {
                    std::string bytes(gen() % largest + 1, char('a' + step % 26));
                    s.WriteAll(bytes.data(), bytes.size());
                    ModelWrite(model, at, bytes);
                    break;
                }
                }
                ASSERT_EQ(s.Position(), at) << "step " << step;
                ASSERT_EQ(s.Size(), int64_t(model.size())) << "step " << step;
            }
            s.Flush();
        }
        EXPECT_TRUE(test::ReadFile(name) == model) << "the file differs from the model";
    }
}

}  // namespace
}  // namespace movrel
