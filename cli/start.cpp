/*
 * Parses the command line once and sends it one of three ways: a command for scripts runs on the
 * standard streams, a line that AnswerCommandLine answers ends with its exit code, and any other
 * line goes back to the caller for the window.
 */
#include "cli/start.h"

#include <iterator>
#include <memory>

#include "cli/script_commands.h"
#include "client/client_detection.h"

namespace {

using Value = ToolkitOption::Value;
constexpr ToolkitOption kQtOptionTable[] = {
    {u"platform", Value::kNext},
    {u"platformpluginpath", Value::kNext},
    {u"platformtheme", Value::kNext},
    {u"plugin", Value::kNext},
    {u"qwindowgeometry", Value::kNext},
    {u"geometry", Value::kNext},
    {u"qwindowtitle", Value::kNext},
    {u"title", Value::kNext},
    {u"qwindowicon", Value::kNext},
    {u"icon", Value::kNext},
    {u"session", Value::kNext},
    {u"display", Value::kNext},
    {u"name", Value::kNext},
    {u"visual", Value::kNext},
    {u"style", Value::kNextOrJoined},
    {u"stylesheet", Value::kNextOrJoined},
    {u"qmljsdebugger", Value::kJoined},
    {u"reverse"},
    {u"widgetcount"},
    {u"testability"},
    {u"nograb"},
    {u"dograb"},
    {u"qdevel"},
    {u"qdebug"},
};

}  // namespace

const std::span<const ToolkitOption> kQtOptions(std::begin(kQtOptionTable),
                                                std::end(kQtOptionTable));

std::optional<int> RunCommandLine(const std::vector<std::u16string>& arguments,
                                  std::u16string_view program, const Printer& print,
                                  CommandLine& window,
                                  std::span<const ToolkitOption> toolkitOptions) {
    CommandLine line = ParseCommandLine(arguments, toolkitOptions);
    if (IsScriptCommand(line.action)) {
        // IsClientRunning goes in as a function, not a result, so the desktop is walked only if
        // RunScriptCommand calls it; the streams live until it returns.
        const std::unique_ptr<ScriptStreams> streams = StandardScriptStreams();
        return RunScriptCommand(line, program, print, *streams, IsClientRunning);
    }
    if (const std::optional<int> exitCode = AnswerCommandLine(line, program, print))
        return exitCode;
    // Only this path writes to window; an answered line leaves it as it was.
    window = std::move(line);
    return std::nullopt;
}
