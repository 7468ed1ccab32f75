/*
 * Makes the resource set importa available at run time, from a function outside any namespace, as
 * Q_INIT_RESOURCE requires.
 */
#include "ImportaResources.h"

#include <QtGlobal>

void initImportaResources()
{
    Q_INIT_RESOURCE(importa);
}
