# Line display text and the editor widget.
