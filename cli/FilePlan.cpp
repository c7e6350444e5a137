#include "FilePlan.h"

#include "ErrorText.h"
#include "FileError.h"
#include "VisibleText.h"

#include <cerrno>
#include <sys/stat.h>

namespace kalvero {

FilePlan PlanFiles(const CommandLine& line, const PlanNote& note) {
    if (!line.CodesSeveralFiles()) {
        FilePlan plan;
        PlannedStep& step = plan.steps.emplace_back();
        step.input = line.input;
        step.output = line.output;
        return plan;
    }
    if (line.outputFolder) {
        // The folder is part of the command: one that is not there is a wrong call.
        struct stat status {};
        if (::stat(line.outputFolder->c_str(), &status) != 0) {
            if (errno == ENOENT) {
                throw UsageError("Der Ordner " + Quoted(*line.outputFolder) + " existiert nicht.");
            }
            note(Remark::Error,
                 GermanFolderErrorText(FileOperation::Open, *line.outputFolder, errno));
            FilePlan nothing;
            nothing.severalFiles = true;
            nothing.failed = 1;
            return nothing;
        }
        if (!S_ISDIR(status.st_mode)) {
            throw UsageError(Quoted(*line.outputFolder) + " ist kein Ordner.");
        }
    }
    SeveralFilesRequest request;
    request.inputs = line.inputs;
    request.outputFolder = line.inPlace ? std::nullopt : line.outputFolder;
    request.recursive = line.recursive;
    try {
        return PlanSeveralFiles(request, note);
    } catch (const PlanRefused& refused) {
        throw UsageError(refused.what());
    }
}

} // namespace kalvero
