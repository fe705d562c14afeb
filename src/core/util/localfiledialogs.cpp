#include "localfiledialogs.h"

namespace {
LocalFileDialogs* s_dialogs = nullptr;
}

LocalFileDialogs* localFileDialogs()
{
    return s_dialogs;
}

void registerLocalFileDialogs(LocalFileDialogs* dialogs)
{
    s_dialogs = dialogs;
}
