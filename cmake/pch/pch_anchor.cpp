// Precompiled headers are built with this empty source.
