// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every text the audio output shows or writes, in one place. UTF-8 here, GBK when used.

#include "platform/Gbk.h"
#include "platform/Text.h"

#include <cerrno>
#include <string>

namespace tavimar::audio_texts {

inline Text speechSynthesised() { return gbk("语音已合成"); }
inline Text savingSpeechFile() { return gbk("保存语音文件中。。。"); }
inline Text speechFileSavedInProgramDirectory() { return gbk("语音文件已合成并保存于程序目录"); }

// "已保存 语音2013年5月5日10时5分3秒.wav": the caption after a save names the file alone.
inline Text savedCaption(const Text& fileName) { return gbk("已保存 ") + fileName; }

// Why a file could not be written, as the user reads it.
inline Text writeFailureReason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return gbk("磁盘空间不足");
    case EACCES:
    case EPERM:
        return gbk("没有写入权限");
    case EROFS:
        return gbk("磁盘只读");
    case EISDIR:
    case ENOTEMPTY:
        return gbk("已有同名的文件夹");
    case EEXIST:
        return gbk("已有同名的特殊文件");
    case ENOENT:
    case ENOTDIR:
        return gbk("程序目录不存在");
    case ENAMETOOLONG:
        return gbk("文件名太长");
    case EIO:
        return gbk("磁盘读写错误");
    default:
        return gbk("系统错误") + std::to_string(error);
    }
}

// "保存语音文件失败：磁盘空间不足"
inline Text saveFailedCaption(int error) { return gbk("保存语音文件失败：") + writeFailureReason(error); }

// "语音2013年5月5日10时5分3秒.wav"
inline Text savedFileName(const Text& dateTimeText) { return gbk("语音") + dateTimeText + gbk(".wav"); }

}  // namespace tavimar::audio_texts
