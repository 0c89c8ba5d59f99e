// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Text.h"

namespace tavimar::texts {

// Status texts of the speech library and of a synthesis request, GBK.
const Text& connected();          // 已成功连接服务器
const Text& initFailed();         // 初始化失败
const Text& enterText();          // 请输入要合成语音的文本
const Text& completeSettings();   // 请将合成参数设置完整!
const Text& sessionFailed();      // 启动会话失败，请检查appid是否可用
const Text& textSent();           // 成功发送转换文本，等待返回结果中......
const Text& sendFailed();         // 发送转换文本失败
const Text& synthesising();       // 正在合成语音，请稍候...
const Text& synthesisFailed();    // 语音合成失败
const Text& normalClose();        // 正常关闭, the hint that ends a session
const Text& noParameterCode();    // internal error: a setting without a code

// 无法找到指定DLL库文件“<library>”中的输出命令“<export>”
Text exportNotFound(const char* library, const char* exportName);

}  // namespace tavimar::texts
