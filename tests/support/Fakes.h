// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// In-memory stand-ins for the platform interfaces.

#include "platform/Controls.h"
#include "platform/OptionListSearch.h"
#include "platform/System.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavimar::test {

class FakeOptionList : public OptionList {
public:
    std::vector<Text> items;
    int selected = -1;

    void clear() override
    {
        items.clear();
        selected = -1;
    }
    void append(const Text& item) override { items.push_back(item); }
    void insert(int position, const Text& item) override
    {
        if (position < 0 || position > static_cast<int>(items.size()))
            position = static_cast<int>(items.size());
        items.insert(items.begin() + position, item);
        if (selected >= position)
            ++selected;
    }
    int count() const override { return static_cast<int>(items.size()); }
    Text itemText(int position) const override
    {
        if (position < 0 || position >= count())
            return Text();
        return items[static_cast<size_t>(position)];
    }
    int selection() const override { return selected; }
    int selectByText(const Text& prefix) override
    {
        for (int i = 0; i < count(); ++i) {
            if (startsWithIgnoringCase(items[static_cast<size_t>(i)], prefix)) {
                selected = i;
                return i;
            }
        }
        return -1;
    }
    Text selectedText() const { return itemText(selected); }
};

class FakeTextBox : public TextBox {
public:
    Text value;
    TextCoding coding = TextCoding::Gb18030;
    Text content() const override { return value; }
    void setContent(const Text& text) override
    {
        value = text;
        coding = TextCoding::Gb18030;
    }
    void setFileText(const CodedText& text) override
    {
        value = text.bytes;
        coding = text.coding;
    }
    CodedText heldText() const override { return {value, coding}; }
};

// Remembers every text it was given, in order.
class FakeTextLine : public TextLine {
public:
    std::vector<Text> history;
    Text text() const override { return history.empty() ? Text() : history.back(); }
    void setText(const Text& text) override { history.push_back(text); }
};

class FakeCheckBox : public CheckBox {
public:
    bool checked = false;
    bool isChecked() const override { return checked; }
};

class FakeTimer : public Timer {
public:
    std::vector<int> periods;
    void setPeriod(int milliseconds) override { periods.push_back(milliseconds); }
};

// Runs `onPump` (when set) each time pending events are processed. Posted calls wait until
// runPosted(), as they would for the event loop.
class FakeEventPump : public EventPump {
public:
    int calls = 0;
    std::function<void()> onPump;
    std::vector<std::function<void()>> posted;
    void processPendingEvents() override
    {
        ++calls;
        if (onPump)
            onPump();
    }
    void post(std::function<void()> call) override { posted.push_back(std::move(call)); }
    // Runs what was posted, and what that posts, until nothing is left; false if it never ends.
    bool runPosted(int bound = 10000)
    {
        while (!posted.empty()) {
            if (bound-- == 0)
                return false;
            auto call = std::move(posted.front());
            posted.erase(posted.begin());
            call();
        }
        return true;
    }
};

class FakeFatalError : public FatalError {
public:
    std::vector<Text> messages;
    void fatal(const Text& message) override { messages.push_back(message); }
};

class FakeClock : public Clock {
public:
    std::int64_t utc = 0;
    long offset = 0;
    std::int64_t steady = 0;
    // Added to `steady` at every read, so loops that wait on time make progress.
    std::int64_t steadyStep = 0;
    std::int64_t nowUtc() const override { return utc; }
    long utcOffsetNow() const override { return offset; }
    std::int64_t steadyMilliseconds() const override
    {
        auto* self = const_cast<FakeClock*>(this);
        self->steady += steadyStep;
        return steady;
    }
};

class FakeFileSystem : public FileSystem {
public:
    struct Entry {
        ByteBuffer bytes;
        std::int64_t mtime = 0;
        long mtimeNs = 0;
    };
    std::map<std::string, Entry> files;
    std::vector<std::string> writes;  // paths, in order
    int failWrites = 0;               // the errno every write fails with; 0: writes work
    std::vector<std::string> emptied;  // paths emptied in place, in order
    std::vector<std::string> swept;    // folders cleared of interrupted saves

    std::int64_t fileSize(const std::string& path) const override
    {
        auto it = files.find(path);
        return it == files.end() ? -1 : static_cast<std::int64_t>(it->second.bytes.size());
    }
    std::optional<FileTime> lastWriteTime(const std::string& path) const override
    {
        auto it = files.find(path);
        if (it == files.end())
            return std::nullopt;
        return FileTime{it->second.mtime, it->second.mtimeNs};
    }
    ByteBuffer readAll(const std::string& path) const override
    {
        auto it = files.find(path);
        return it == files.end() ? ByteBuffer() : it->second.bytes;
    }
    // The errno a read of the path fails with; 0 or absent: reads work.
    std::map<std::string, int> readErrors;
    int readWhole(const std::string& path, ByteBuffer& out) const override
    {
        const auto error = readErrors.find(path);
        if (error != readErrors.end() && error->second != 0) {
            out.clear();
            return error->second;
        }
        out = readAll(path);
        return 0;
    }
    int replaceWhole(const std::string& path, const ByteBuffer& bytes) override
    {
        if (failWrites != 0)
            return failWrites;
        writes.push_back(path);
        files[path] = Entry{bytes, files.count(path) ? files[path].mtime + 1 : 1};
        return 0;
    }
    bool emptyInPlace(const std::string& path) override
    {
        emptied.push_back(path);
        auto& entry = files[path];
        entry.bytes.clear();
        ++entry.mtime;
        return true;
    }
    void removeInterruptedSaves(const std::string& directory) override { swept.push_back(directory); }
};

class FakeSoundPlayer : public SoundPlayer {
public:
    std::vector<ByteBuffer> played;
    void playShared(std::shared_ptr<const ByteBuffer> wavImage) override { played.push_back(*wavImage); }
};

inline ByteBuffer bytesOf(const std::string& s)
{
    return ByteBuffer(s.begin(), s.end());
}

}  // namespace tavimar::test
