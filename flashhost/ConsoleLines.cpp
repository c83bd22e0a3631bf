/*
 * Joins each thread's pieces of text into whole lines before emitting them. After "ab", the text
 * "c\nd\nef" emits "abc\nd\n" and keeps "ef". Emit runs with the mutex held, so it must not call
 * back into the same object.
 */
#include "ConsoleLines.h"

ConsoleLines::ConsoleLines(Emit emit) : emit(std::move(emit)) {}

void ConsoleLines::write(std::thread::id writer, std::string_view text)
{
    std::lock_guard<std::mutex> lock(mutex);
    const std::size_t last_end = text.rfind('\n');
    if (last_end == std::string_view::npos) {
        if (!text.empty())
            unfinished[writer].append(text);
        return;
    }
    const auto found = unfinished.find(writer);
    if (found == unfinished.end()) {
        emit(text.substr(0, last_end + 1));
    } else {
        found->second.append(text.substr(0, last_end + 1));
        emit(found->second);
        unfinished.erase(found);
    }
    if (last_end + 1 < text.size())
        unfinished[writer].assign(text.substr(last_end + 1));
}

void ConsoleLines::end_lines()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Only non-empty text is ever kept, so no blank lines are emitted here.
    for (auto& entry : unfinished)
        emit(entry.second.append(1, '\n'));
    unfinished.clear();
}
