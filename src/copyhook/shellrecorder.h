#pragma once

#include "shellcalls.h"

#include <mutex>
#include <vector>

namespace HVX::CopyHook {

// Stands in for the message boxes and the program start where there is no Windows shell: it keeps every
// call for the reader and answers each box with the button it was given.
class HVX_COPYHOOK_EXPORT ShellRecorder : public ShellCalls
{
public:
    struct Box
    {
        Window owner;
        Text text;
        Text caption;
        unsigned style;
    };
    struct Start
    {
        Text verb;
        Text file;
        Text parameters;
        int show;
    };

    explicit ShellRecorder(int answer = IdNo);

    void setAnswer(int answer);
    std::vector<Box> boxes() const;
    std::vector<Start> starts() const;

    int messageBox(Window owner, const Text &text, const Text &caption, unsigned style) override;
    void execute(const Text &verb, const Text &file, const Text &parameters) override;

private:
    mutable std::mutex _mutex;
    int _answer;
    std::vector<Box> _boxes;
    std::vector<Start> _starts;
};

}
