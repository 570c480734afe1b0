// The test executables' precompiled header is built with this empty source.
