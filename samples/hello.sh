#!/bin/sh
# A small program product: it says hello and exits.
echo "Hello from the sample package"
