/*
 * Hands each request to the installed hook, or to AesRandomBytes when none is set; the hook is a
 * function-local static made on first use.
 */
#include "RandomBytes.h"

#include "crypto/AesCipher.h"

namespace movrel {

namespace {

TRandomBytesFn& Hook()
{
    static TRandomBytesFn hook;
    return hook;
}

}  // namespace

bool RandomBytes(std::span<uint8_t> out)
{
    return Hook() ? Hook()(out) : AesRandomBytes(out);
}

void SetRandomBytesHook(TRandomBytesFn hook)
{
    Hook() = std::move(hook);
}

}  // namespace movrel
