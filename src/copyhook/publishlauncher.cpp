/*
 * Starts the GUI program to publish one folder. launchPublish reads the folder verb's command from
 * the current user's registry, takes the quoted program path out of it and runs that program with
 * the folder as a quoted argument. When the key, the value or a fitting path is absent, it returns
 * without starting anything.
 */
#include "publishlauncher.h"

#include "paths.h"
#include "registry.h"
#include "shellcalls.h"

namespace HVX::CopyHook {

#if defined(_WIN32)
const char16_t guiProgramFileName[] = u"pelmordocs.exe";
#else
const char16_t guiProgramFileName[] = u"pelmordocs";
#endif

const char16_t verbCommandKey[] = u"Software\\Classes\\Directory\\shell\\PelmorDocs.OpenInOrdivo\\command";

std::optional<Text> guiProgramFromCommand(const Text &command)
{
    if (command.size() < 2 || command.front() != u'"') {
        return {};
    }
    const auto end = command.find(u'"', 1);
    if (end == Text::npos) {
        return {};
    }
    const Text program = command.substr(1, end - 1);
    // A bare file name is refused too, so the program is started by a path that names its folder.
    const auto separator = program.find_last_of(u"\\/");
    if (separator == Text::npos || !samePath(program.substr(separator + 1), guiProgramFileName)) {
        return {};
    }
    return program;
}

Text quotedArgument(const Text &argument)
{
    Text out = u"\"";
    Text::size_type backslashes = 0;
    for (const char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only in front of a quote.
        out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, u'\\');
    out.push_back(u'"');
    return out;
}

void launchPublish(const Text &source, Registry &registry, ShellCalls &shell)
{
    const auto key = registry.openCurrentUser(verbCommandKey);
    if (!key) {
        return;
    }
    const auto command = key->stringValue(Text());
    const auto program = command ? guiProgramFromCommand(*command) : std::nullopt;
    if (!program) {
        return;
    }
    shell.execute(u"open", *program, u"--ordivo-publish " + quotedArgument(source));
}

}
