// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/SpeechTexts.h"

#include "platform/Gbk.h"

namespace tavimar::texts {

#define TAVIMAR_TEXT(fn, utf8)          \
    const Text& fn()                    \
    {                                   \
        static const Text t = gbk(utf8); \
        return t;                       \
    }

TAVIMAR_TEXT(connected, "已成功连接服务器")
TAVIMAR_TEXT(initFailed, "初始化失败")
TAVIMAR_TEXT(enterText, "请输入要合成语音的文本")
TAVIMAR_TEXT(completeSettings, "请将合成参数设置完整!")
TAVIMAR_TEXT(sessionFailed, "启动会话失败，请检查appid是否可用")
TAVIMAR_TEXT(textSent, "成功发送转换文本，等待返回结果中......")
TAVIMAR_TEXT(sendFailed, "发送转换文本失败")
TAVIMAR_TEXT(synthesising, "正在合成语音，请稍候...")
TAVIMAR_TEXT(synthesisFailed, "语音合成失败")
TAVIMAR_TEXT(normalClose, "正常关闭")
TAVIMAR_TEXT(noParameterCode, "内部错误：所选的合成参数没有对应的代码")

#undef TAVIMAR_TEXT

Text exportNotFound(const char* library, const char* exportName)
{
    return gbk("无法找到指定DLL库文件“") + library + gbk("”中的输出命令“") + exportName + gbk("”");
}

}  // namespace tavimar::texts
