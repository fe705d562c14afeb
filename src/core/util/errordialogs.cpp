/*
 * Holds one non-owning pointer, null until registered; registering again replaces it.
 */
#include "errordialogs.h"

namespace {
ErrorDialogs* s_dialogs = nullptr;
}

ErrorDialogs* errorDialogs()
{
    return s_dialogs;
}

void registerErrorDialogs(ErrorDialogs* dialogs)
{
    s_dialogs = dialogs;
}
