# The icon table's rows in lookup order: name, SVG of the icon set, colour on light images, colour on
# dark images. Rows sharing one colour reuse the light bytes for dark themes, so each colour keeps a
# contrast of at least 2.2:1 against the panel colour of every theme; the four one-colour signs are
# dark on light images and white on dark ones.
set(PENWRIGHT_ICON_ROWS
  "arrow-left|arrow-left|#3B82F6|"
  "arrow-right|arrow-right|#3B82F6|"
  "binary|binary|#8B5CF6|"
  "bookmark|bookmark|#C98A00|"
  "clipboard-paste|clipboard-paste|#C2813A|"
  "columns-2|columns-2|#0EA5A0|"
  "copy|copy|#5B8DEF|"
  "file-plus|file-plus|#22A35A|"
  "file-text|file-text|#4A90D9|"
  "files|files|#6A8CC7|"
  "folder-open|folder-open|#C4871A|"
  "git-branch|git-branch|#F05133|"
  "list-ordered|list-ordered|#3C3C44|#FFFFFF"
  "panel-left|panel-left|#7C8BA1|"
  "pilcrow|pilcrow|#3C3C44|#FFFFFF"
  "plus|plus|#22A35A|"
  "redo-2|redo-2|#3B82F6|"
  "replace|replace|#3C3C44|#FFFFFF"
  "save|save|#3D7FE0|"
  "save-all|save-all|#3D7FE0|"
  "scissors|scissors|#D9534F|"
  "search|search|#8B7CF6|"
  "settings|settings|#8A8F98|"
  "square-terminal|square-terminal|#6F7C8A|"
  "text-search|text-search|#9B6BDF|"
  "undo-2|undo-2|#3B82F6|"
  "wrap-text|text-wrap|#3C3C44|#FFFFFF"
  "x|x|#E5484D|")
