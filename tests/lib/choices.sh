# choices.sh - the choice lists of pipeline/choices.def for the tests
# that name or count them: choices KIND prints the first field of each
# row of KIND (APP_EFFECT: the effects' names, APP_COMPOSE: the compose
# methods, APP_LIGHT: the arrows), one a line, in their order.
# Source it after setting choices_def to the file's path.
choices() { sed -n "s/^$1(\"\\([^\"]*\\)\".*/\\1/p" "$choices_def"; }
