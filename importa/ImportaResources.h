#pragma once

/// Registers the files compiled into the importer's library (the group names); a static
/// library's resources are not registered by themselves. Safe to call more than once.
void initImportaResources();
