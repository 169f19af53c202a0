// The precompiled GoogleTest header is built with this library.
