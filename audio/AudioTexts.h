#pragma once

// Every text the audio output shows or writes, in one place. UTF-8 here, GBK when used.

#include "Gbk.h"
#include "Text.h"

namespace tavimar::audio_texts {

inline Text speechSynthesised() { return gbk("语音已合成"); }
inline Text savingSpeechFile() { return gbk("保存语音文件中。。。"); }
inline Text speechFileSavedInProgramDirectory() { return gbk("语音文件已合成并保存于程序目录"); }

// "已保存 语音2013年5月5日10时5分3秒.wav": the caption after a save names the file alone.
inline Text savedCaption(const Text& fileName) { return gbk("已保存 ") + fileName; }

// "语音2013年5月5日10时5分3秒.wav"
inline Text savedFileName(const Text& dateTimeText) { return gbk("语音") + dateTimeText + gbk(".wav"); }

}  // namespace tavimar::audio_texts
