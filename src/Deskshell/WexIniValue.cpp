#include "Deskshell/WexIniValue.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/FileNames.h"
#include "platform/IniFile.h"

bool ReadIniValue(const std::string& file, const std::string& section, const std::string& key, std::string& value) {
    if (!platform::FileExists(file)) {
        value = "ini文件[" + file + "]不存在，无法进行相关节点值的读取。";
        return false;
    }
    // The INI service reads an unreadable file as empty; here that is a failure with its reason.
    if (!std::ifstream(file, std::ios::binary)) {
        value = "读取ini文件[" + file + "]的指定节点[" + section + "][" + key + "]值时出现异常:" + std::strerror(errno);
        return false;
    }
    value = platform::IniFile(file).ReadString(section, key);
    return true;
}
