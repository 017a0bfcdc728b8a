# The per-frame update, window layout, tab strip, editor area, prompts, close queue and exit.
