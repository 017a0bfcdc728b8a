# The application object: documents, tabs, status, opening, saving and reload.
