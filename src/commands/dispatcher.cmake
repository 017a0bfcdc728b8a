# The command dispatcher, its handlers, the clipboard slots and the status bar.
