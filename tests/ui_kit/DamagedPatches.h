#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "ui_kit/PresetStore.h"

// Patch files a store must refuse quickly and leave as they are, shared by the kit's store and
// the product's; each is built from a patch the store would load, so that only the damage
// stands between it and a change of state.
namespace kit_test
{
struct DamagedPatch
{
    const char* what;
    std::function<void (const juce::File& file, const std::string& good)> make;
};

inline std::string repeated (const std::string& s, int times)
{
    std::string out;
    out.reserve (s.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

inline void writeBytes (const juce::File& file, const std::string& bytes)
{
    file.replaceWithData (bytes.data(), bytes.size());
}

// The good patch with text put in right after its root's start tag "<STATE>".
inline std::string insideRoot (const std::string& good, const std::string& inserted)
{
    const auto at = good.find ("<STATE>");
    return at == std::string::npos ? std::string() : good.substr (0, at + 7) + inserted + good.substr (at + 7);
}

inline std::vector<DamagedPatch> damagedPatches()
{
    constexpr int deep = 100000;
    auto fifoAt = [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; };
    auto linkTo = [] (const juce::File& f, const char* target) {
        return ::symlink (target, f.getFullPathName().toRawUTF8()) == 0;
    };

    return {
        // JUCE's parser never returns from either.
        { "a processing instruction followed by text",
          [] (const juce::File& f, const std::string& good) { writeBytes (f, insideRoot (good, "<?" "?>h")); } },
        { "the same in eight bytes", [] (const juce::File& f, const std::string&) { writeBytes (f, "<a><?" "?>h"); } },
        // A scan that ends the comment at its first '>' counts the closing tags inside it.
        { "a '>' in a comment, then deep nesting",
          [] (const juce::File& f, const std::string& good) {
              writeBytes (f, insideRoot (good, "<!-- > " + repeated ("</a>", deep) + " -->" + repeated ("<a>", deep)
                                                   + repeated ("</a>", deep)));
          } },
        { "invalid UTF-8",
          [] (const juce::File& f, const std::string& good) { writeBytes (f, insideRoot (good, "\xff\xfe")); } },
        { "a sequence cut off at the end",
          [] (const juce::File& f, const std::string& good) { writeBytes (f, good + "\xf0\x9f"); } },
        // JUCE decodes C0 BC as '<', so a byte scan sees text where the parser sees elements.
        { "overlong UTF-8 hiding deep nesting",
          [] (const juce::File& f, const std::string& good) {
              writeBytes (f, insideRoot (good, repeated ("\xc0\xbc" "a>", deep)));
          } },
        { "empty", [] (const juce::File& f, const std::string&) { writeBytes (f, {}); } },
        { "over the size limit",
          [] (const juce::File& f, const std::string& good) {
              writeBytes (f, insideRoot (good, std::string ((size_t) vantle::ui::maxPatchFileBytes, ' ')));
          } },
        { "a FIFO", [fifoAt] (const juce::File& f, const std::string&) { ASSERT_TRUE (fifoAt (f)); } },
        { "a link to a FIFO",
          [fifoAt, linkTo] (const juce::File& f, const std::string&) {
              const auto fifo = f.getSiblingFile ("pipe");
              ASSERT_TRUE (fifoAt (fifo));
              ASSERT_TRUE (linkTo (f, fifo.getFullPathName().toRawUTF8()));
          } },
        { "a link to /dev/zero", [linkTo] (const juce::File& f, const std::string&) { ASSERT_TRUE (linkTo (f, "/dev/zero")); } },
        { "a folder named like a patch", [] (const juce::File& f, const std::string&) { ASSERT_TRUE (f.createDirectory()); } },
    };
}

// Empties the store's patches folder and puts the damaged patch "bad" in it.
inline juce::File writeDamaged (vantle::ui::PresetStore& store, const DamagedPatch& damage, const std::string& good)
{
    store.folder().deleteRecursively();
    store.folder().createDirectory();
    const auto file = store.fileFor ("bad");
    damage.make (file, good);
    return file;
}

// What a load must leave alone: the entry's kind and time, and a regular file's bytes.
struct FileStamp
{
    explicit FileStamp (const juce::File& file)
    {
        struct stat info {};
        const auto path = file.getFullPathName().toRawUTF8();
        if (::lstat (path, &info) != 0)
            return;
        mode = info.st_mode;
        seconds = info.st_mtim.tv_sec;
        nanoseconds = info.st_mtim.tv_nsec;
        juce::MemoryBlock data;
        if (S_ISREG (info.st_mode) && file.loadFileAsData (data) && ! data.isEmpty())
            bytes.assign (static_cast<const char*> (data.getData()), data.getSize());
    }

    bool operator== (const FileStamp& other) const
    {
        return mode == other.mode && seconds == other.seconds && nanoseconds == other.nanoseconds && bytes == other.bytes;
    }

    mode_t mode = 0;
    time_t seconds = 0;
    long nanoseconds = 0;
    std::string bytes;
};

// Runs a load on this thread while a watchdog waits for it with a generous deadline. A load that
// blocks opening a FIFO is freed by opening the other end, so the test fails instead of hanging;
// the result says whether the load ended on its own.
inline bool endsOnItsOwn (const juce::File& file, const std::function<void()>& load)
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false, helped = false;

    std::thread watchdog ([&] {
        std::unique_lock<std::mutex> l (lock);
        if (ended.wait_for (l, std::chrono::seconds (60), [&] { return done; }))
            return;
        helped = true;
        while (! done)
        {
            const int writer = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close (writer);
            ended.wait_for (l, std::chrono::milliseconds (50), [&] { return done; });
        }
    });

    load();
    {
        const std::lock_guard<std::mutex> l (lock);
        done = true;
    }
    ended.notify_all();
    watchdog.join();
    return ! helped;
}
} // namespace kit_test
