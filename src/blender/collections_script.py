# Prints the names of the collections that a published .blend holds, read
# through the library reader in link mode without requesting any of them.
# The file's path arrives as Base64 text; the run's token, which the answer
# line carries so that no text quoted from a file can pass for it, arrives in
# VARNEO_COLLECTIONS_TOKEN.
import base64
import json
import os

import bpy

source = base64.b64decode("@VARNEO_SOURCE_PATH_BASE64@").decode("utf-8")
with bpy.data.libraries.load(source, link=True) as (data_from, data_to):
    names = sorted({name for name in data_from.collections if name})
print("VARNEO_COLLECTIONS::" + os.environ["VARNEO_COLLECTIONS_TOKEN"] + "::" + json.dumps(names, ensure_ascii=False))
