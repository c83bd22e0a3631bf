// A stand-in for the Python bridge in the tests: the command's "properties"
// hold {"steps": [[verb, args...], ...]}, which it runs in order through the
// same callbacks a flash script uses. Verbs:
//   ["progress", text, percent]   ["message", text, level]
//   ["check_cancel"]              a message "cancel: true" or "cancel: false"
//   ["wait_cancel", seconds]      polls the cancel check every 10 ms, then
//                                 a message "cancelled" or "not cancelled"
//   ["wait_file", path, seconds]  sleeps until the file exists
//   ["images"]                    a message "<path>:<order>" per image
//   ["cmd"]                       a message "cmd:<command text>"
//   ["base_dir"]                  a message "base:<base directory>"
//   ["big_message", size, level]  a message whose body has exactly `size` bytes
//   ["flood", count, size]        up to `count` progress replies, percent k and
//                                 data "<k>:" and `size` x's, each after a
//                                 cancel check; a message "cancelled after k"
//                                 on a cancel, else "flooded"
//   ["fail", text]                fails with std::runtime_error(text)
// Like the host module, an empty callback writes its text to standard output
// and the step goes on.
#include <chrono>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <thread>

#include <json/reader.h>
#include <json/value.h>
#include <sys/stat.h>

#include "PythonAbstractionLayer.h"
#include "Replies.h"
#include "ScriptCallbacks.h"

namespace {

struct Run {
    const std::vector<FlashImageObj>* images = nullptr;
    const std::string* cmd = nullptr;
};

void guarded(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::bad_function_call& e) {
        std::cout << std::string(e.what()) + "\n";
    }
}

void message(const std::string& text, int level = 1)
{
    guarded([&] { call_message_callback(text, level); });
}

bool cancel_check()
{
    bool set = false;
    guarded([&] { set = call_cancel_check_callback(); });
    return set;
}

bool file_exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

template <typename Done>
bool poll_until(double seconds, Done done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The body of a message reply with id "1" and level 1 around `size` bytes:
// the data fills what the reply's fixed part leaves.
std::string data_for_body_size(std::size_t size, int level)
{
    const std::size_t fixed = message_reply("1", "", uint32_t(level)).size();
    return std::string(size > fixed ? size - fixed : 0, 'x');
}

void step(const Json::Value& s, const Run& run)
{
    const std::string verb = s[0].asString();
    if (verb == "progress") {
        guarded([&] { call_progress_callback(s[1].asString(), s[2].asInt()); });
    } else if (verb == "message") {
        message(s[1].asString(), s[2].asInt());
    } else if (verb == "check_cancel") {
        message(cancel_check() ? "cancel: true" : "cancel: false");
    } else if (verb == "wait_cancel") {
        message(poll_until(s[1].asDouble(), cancel_check) ? "cancelled" : "not cancelled");
    } else if (verb == "wait_file") {
        const std::string path = s[1].asString();
        poll_until(s[2].asDouble(), [&] { return file_exists(path); });
    } else if (verb == "images") {
        for (const FlashImageObj& image : *run.images)
            message(image.path + ":" + std::to_string(image.order));
    } else if (verb == "cmd") {
        message("cmd:" + *run.cmd);
    } else if (verb == "base_dir") {
        message("base:" + current_base_directory());
    } else if (verb == "big_message") {
        message(data_for_body_size(s[1].asUInt(), s[2].asInt()), s[2].asInt());
    } else if (verb == "flood") {
        const unsigned count = s[1].asUInt();
        const std::string filler(s[2].asUInt(), 'x');
        for (unsigned k = 0; k < count; ++k) {
            if (cancel_check()) {
                message("cancelled after " + std::to_string(k));
                return;
            }
            guarded([&] { call_progress_callback(std::to_string(k) + ":" + filler, int(k)); });
        }
        message("flooded");
    } else if (verb == "fail") {
        throw std::runtime_error(s[1].asString());
    } else {
        throw std::logic_error("scripted bridge: unknown step " + verb);
    }
}

bool run_steps(const std::string& properties, const Run& run)
{
    Json::Value props;
    if (!Json::Reader().parse(properties, props, false) || !props.isObject())
        return false;
    for (const Json::Value& s : props["steps"])
        step(s, run);
    return true;
}

}  // namespace

bool PythonAbstractionLayer::LoadImages(const std::vector<FlashImageObj>& images, const std::string& properties)
{
    Run run;
    run.images = &images;
    return run_steps(properties, run);
}

bool PythonAbstractionLayer::PerformOperation(const std::string& cmd, const std::string& properties)
{
    Run run;
    run.cmd = &cmd;
    return run_steps(properties, run);
}
