#!/usr/bin/python3
"""Holds PurgexCli's JSON to its contract, cli/report.schema.json.

  check-reports.py schema SCHEMA GUIDE
      The schema is a valid draft 2020-12 schema, every field in it has a
      description, and the guide's field list (between the "json-fields"
      comments) names exactly the fields the schema names.

  check-reports.py reports SCHEMA FOLDER RECIPE
      Every document the console tests kept in FOLDER (NAME.json, with NAME.run:
      the arguments and the exit code) is ASCII only, validates against the
      schema, is the command it was asked for, and its summary's exitCode is the
      process's; the version is the one --version printed (version.txt); a
      document of the built-in recipe (RECIPE, its source) has that file's
      SHA-256, and its title comes through exact when the bytes are decoded as
      code page 949 or 437, as PowerShell 5.1 does with a pipe on a Korean or a
      US machine. Fails when there is no document, or when a kind of run the
      tests are meant to give (each command, --all-users, a run cut short, a
      failure, a restart) is missing.

Run it with Debian's /usr/bin/python3, which has python3-jsonschema.
"""
import hashlib
import json
import pathlib
import re
import sys

import jsonschema

FIELDS_BEGIN = "<!-- json-fields -->"
FIELDS_END = "<!-- /json-fields -->"


def fail(problems):
    for problem in problems:
        print("check-reports: " + problem, file=sys.stderr)
    sys.exit(1 if problems else 0)


def resolve(schema, node):
    ref = node.get("$ref")
    if ref is None:
        return node
    target = schema
    for part in ref.lstrip("#/").split("/"):
        target = target[part]
    return target


def schema_fields(schema, node, prefix, fields, problems, depth=0):
    """The dotted paths of every field the schema names ("traces[].name")."""
    if depth > 20:
        problems.append("the schema nests deeper than any document: " + prefix)
        return
    node = resolve(schema, node)
    for name, child in node.get("properties", {}).items():
        path = prefix + "." + name if prefix else name
        fields.add(path)
        if "description" not in child and "$ref" not in child:
            problems.append("no description for the field " + path)
        schema_fields(schema, child, path, fields, problems, depth + 1)
    if "items" in node:
        schema_fields(schema, node["items"], prefix + "[]", fields, problems, depth + 1)
    for key in ("allOf", "anyOf", "oneOf"):
        for part in node.get(key, []):
            schema_fields(schema, part, prefix, fields, problems, depth + 1)
    for key in ("then", "else"):
        if key in node:
            schema_fields(schema, node[key], prefix, fields, problems, depth + 1)


def guide_fields(guide):
    text = guide.read_text(encoding="utf-8")
    if FIELDS_BEGIN not in text or FIELDS_END not in text:
        return None
    block = text.split(FIELDS_BEGIN, 1)[1].split(FIELDS_END, 1)[0]
    return set(re.findall(r"^- `([^`]+)`", block, re.MULTILINE))


def check_schema(schema_path, guide_path):
    problems = []
    schema = json.loads(pathlib.Path(schema_path).read_text(encoding="ascii"))
    try:
        jsonschema.Draft202012Validator.check_schema(schema)
    except jsonschema.SchemaError as error:
        problems.append("not a valid schema: " + str(error).splitlines()[0])
    if schema.get("$schema") != "https://json-schema.org/draft/2020-12/schema":
        problems.append("the schema does not say it is draft 2020-12")
    fields = set()
    schema_fields(schema, schema, "", fields, problems)
    listed = guide_fields(pathlib.Path(guide_path))
    if listed is None:
        problems.append(guide_path + " has no field list between " + FIELDS_BEGIN + " and " + FIELDS_END)
    else:
        for field in sorted(fields - listed):
            problems.append(guide_path + " does not list the field " + field)
        for field in sorted(listed - fields):
            problems.append(guide_path + " lists " + field + ", which the schema does not name")
    fail(problems)


def recipe_title(recipe_bytes):
    section = None
    for line in recipe_bytes.decode("cp949").splitlines():
        line = line.strip()
        if line.startswith("["):
            section = line.strip("[]").upper()
        elif section == "APPTYPE" and line.lower().startswith("title="):
            return line.split("=", 1)[1]
    return None


def check_reports(schema_path, folder_path, recipe_path):
    problems = []
    schema = json.loads(pathlib.Path(schema_path).read_text(encoding="ascii"))
    validator = jsonschema.Draft202012Validator(schema)
    folder = pathlib.Path(folder_path)
    documents = sorted(folder.glob("*.json")) if folder.is_dir() else []
    if not documents:
        fail(["no JSON document in " + folder_path + ": the console tests kept none"])
    version_file = folder / "version.txt"
    version = version_file.read_text(encoding="ascii").strip() if version_file.exists() else None
    if version is None:
        problems.append("no version.txt: the contract test did not run --version")
    recipe_bytes = pathlib.Path(recipe_path).read_bytes()
    built_in_sha256 = hashlib.sha256(recipe_bytes).hexdigest()
    built_in_title = recipe_title(recipe_bytes)
    seen = set()

    for path in documents:
        name = path.name
        raw = path.read_bytes()
        run = json.loads((path.with_suffix(".run")).read_text(encoding="utf-8"))
        arguments, exit_code = run["arguments"], run["exitCode"]
        if not raw:
            # A run refused before it began (exit code 2) prints no document.
            if exit_code != 2:
                problems.append(f"{name}: no document, exit code {exit_code}, from: {arguments}")
            continue
        if any(byte >= 0x80 for byte in raw):
            problems.append(f"{name}: not ASCII, from: {arguments}")
            continue
        try:
            document = json.loads(raw.decode("ascii"))
        except ValueError as error:
            problems.append(f"{name}: not one JSON document ({error}), from: {arguments}")
            continue
        for error in validator.iter_errors(document):
            where = "/".join(str(part) for part in error.absolute_path)
            problems.append(f"{name}: at /{where}: {error.message}, from: {arguments}")
        if not isinstance(document, dict) or not isinstance(document.get("summary"), dict):
            continue
        command = document.get("command")
        if arguments.split()[0].lower() != command:
            problems.append(f"{name}: command {command!r}, from: {arguments}")
        if document["summary"].get("exitCode") != exit_code:
            problems.append(f"{name}: summary.exitCode {document['summary'].get('exitCode')}, "
                            f"the process's {exit_code}, from: {arguments}")
        tool = document.get("tool", {})
        if version is not None and "PurgexCli " + str(tool.get("version")) != version:
            problems.append(f"{name}: tool.version {tool.get('version')!r}, --version printed {version!r}")
        recipe = document.get("recipe", {})
        if recipe.get("file") is None:
            if recipe.get("sha256") != built_in_sha256:
                problems.append(f"{name}: recipe.sha256 {recipe.get('sha256')}, the built-in recipe's "
                                f"{built_in_sha256}")
            for code_page in ("cp949", "cp437"):
                title = json.loads(raw.decode(code_page))["recipe"]["title"]
                if title != built_in_title:
                    problems.append(f"{name}: decoded as {code_page}, the title is {title!r}, "
                                    f"not {built_in_title!r}")
        summary = document["summary"]
        seen.add(command)
        if "users" in document:
            seen.add("--all-users")
        if summary.get("complete") is False:
            seen.add("cut short")
        if summary.get("failed") or summary.get("refused"):
            seen.add("a failure")
        if summary.get("exitCode") == 3010:
            seen.add("a restart")

    for kind in ("plan", "check", "remove", "lint", "--all-users", "cut short", "a failure", "a restart"):
        if kind not in seen:
            problems.append(f"no document of {kind} among the {len(documents)} kept")
    if not problems:
        print(f"check-reports: {len(documents)} documents hold to the schema")
    fail(problems)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "schema":
        check_schema(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "reports":
        check_reports(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    main()
