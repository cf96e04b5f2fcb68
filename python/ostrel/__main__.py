"""``python -m ostrel``: the command-line tool."""
import sys

from ostrel.cli import main

sys.exit(main())
