// The precompiled-header hosts need one source of their own; the header is all they compile.
