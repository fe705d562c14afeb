/*
 * Builds a plain widget that carries an object name for lookup.
 */
#include "infoviewshelltab.h"

InfoViewShellTab::InfoViewShellTab(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("infoViewShellTab"));
}
