/*
 * Takes the first call parameter through AES with the host's page key, in either direction, and
 * turns cipher failures into an empty text.
 */
#include "Deskshell/Sys.h"

#include <exception>

#include "Deskshell/AES.h"
#include "Deskshell/BusinessKeys.h"
#include "Deskshell/CallParams.h"

std::string TSys::EncryptStr(IAppContext* context) {
    const TCallParams params(context);
    if (params.Count() < 1) return {};
    try {
        return AesEncryptString(params.Text(0), PageCipherKey(FHost), 0, 0);
    } catch (const std::exception&) {
        // A failure in PageCipherKey lands here too, since it runs inside the try.
        return {};
    }
}

std::string TSys::DecryptStr(IAppContext* context) {
    const TCallParams params(context);
    if (params.Count() < 1) return {};
    try {
        return AesDecryptString(params.Text(0), PageCipherKey(FHost), 0, 0);
    } catch (const std::exception&) {
        return {};
    }
}
