/*
 * Records message boxes and program starts in two lists instead of showing or running them. One
 * mutex guards the lists and the answer, so recording and reading may happen on different threads.
 */
#include "shellrecorder.h"

namespace HVX::CopyHook {

ShellRecorder::ShellRecorder(int answer)
    : _answer(answer)
{
}

void ShellRecorder::setAnswer(int answer)
{
    std::lock_guard lock(_mutex);
    _answer = answer;
}

std::vector<ShellRecorder::Box> ShellRecorder::boxes() const
{
    std::lock_guard lock(_mutex);
    return _boxes;
}

std::vector<ShellRecorder::Start> ShellRecorder::starts() const
{
    // Copied under the lock, so later calls don't change the list the caller holds.
    std::lock_guard lock(_mutex);
    return _starts;
}

int ShellRecorder::messageBox(Window owner, const Text &text, const Text &caption, unsigned style)
{
    std::lock_guard lock(_mutex);
    _boxes.push_back({owner, text, caption, style});
    return _answer;
}

void ShellRecorder::execute(const Text &verb, const Text &file, const Text &parameters)
{
    std::lock_guard lock(_mutex);
    _starts.push_back({verb, file, parameters, ShowNormal});
}

}
