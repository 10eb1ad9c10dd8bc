// The one compile of a shared precompiled header's own target (orv_test_pch, orv_library_pch).
