// The one compile that makes the test programs' shared precompiled header.
