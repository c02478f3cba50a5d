/*
 * Reads a setting named by a three-item text: SplitDynamicParam cuts it up and GetDynamicParam
 * takes the items as configuration, section and key, so "app,net,host" reads `host` from section
 * `net` of `app`.
 */
#include "Hostcore/portico/DynamicParam.h"

#include "Hostcore/configs/ConfigsManage.h"
#include "shared/LogWriter.h"

std::vector<std::string> SplitDynamicParam(const std::string& text, char delimiter) {
    std::vector<std::string> items;
    std::string current;
    bool quoted = false;
    auto flush = [&] {
        std::size_t b = current.find_first_not_of(" \t\r\n");
        std::size_t e = current.find_last_not_of(" \t\r\n");
        // A blank part yields no item: "a,,b" gives two items, which GetDynamicParam rejects.
        if (b != std::string::npos) items.push_back(current.substr(b, e - b + 1));
        current.clear();
    };
    for (char c : text) {
        // Unsigned, because UTF-8 bytes above 0x7F would be negative in a signed char and count as
        // blanks.
        auto u = static_cast<unsigned char>(c);
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == delimiter || u <= ' ')) {
            flush();
        } else {
            current += c;
        }
    }
    flush();
    return items;
}

std::string GetDynamicParam(const std::string& text, const std::string& sDef, char delimiter) {
    std::vector<std::string> items = SplitDynamicParam(text, delimiter);
    if (items.size() != 3) {
        WriteLogLine("获取动态参数" + text + "异常：参数必须是三项");
        return {};
    }
    TBaseConfigSection* config = GetConfigsManage().GetConfig(items[0]);
    if (!config) {
        WriteLogLine("获取动态参数" + text + "异常：未找到配置项" + items[0]);
        return {};
    }
    return config->GetParamsValue(items[1], items[2], sDef);
}
